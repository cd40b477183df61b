// One debugging session against the real shell, driven by the editor makers' test client
// (@vscode/debugadapter-testsupport) over TCP:
//   node session.js SHELL MODE GAME WORK
// MODE "debug" runs GAME/lua as loose files, "packed" the content shell-pack made of GAME
// (WORK/content). A tap on the button (--control) stops in its handler; the test reads locals
// and a bound object's variables, steps over, in (into another module) and out, changes a
// variable that the game then prints, stops on a conditional breakpoint and on an uncaught
// error with its traceback, and ends the game by disconnecting.
'use strict';
const assert = require('assert');
const cp = require('child_process');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const [shell, mode, game, work] = process.argv.slice(2);
const counter = path.join(game, 'lua', 'ui', 'Counter.lua');
const shop = path.join(game, 'lua', 'game', 'Shop.lua');
const T = 20000;  // every wait is for an awaited message, bounded by this

function within(promise, what) {
    let timer;
    const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error('timed out waiting for ' + what)), T);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function startShell() {
    const args = ['--headless', '--fast', '--control', '--debugger', '0', '--debugger-wait',
                  '--data', path.join(work, 'data-' + mode)];
    if (mode === 'debug') {
        args.push('--debug', '--set', 'lua.dev_dirs=' + path.join(game, 'lua'));
    } else {
        args.push('--packaged', path.join(work, 'app'),
                  '--set', 'content.url=file://' + path.join(work, 'content', 'server'),
                  '--set', 'lua.debugger_sources=' + path.join(game, 'lua'));
    }
    const child = cp.spawn(shell, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    let log = '';
    const port = new Promise((resolve, reject) => {
        child.stderr.on('data', (d) => {
            log += d.toString();
            const m = /debugger: listening on 127\.0\.0\.1:(\d+)/.exec(log);
            if (m) resolve(Number(m[1]));
        });
        child.on('exit', (code) => reject(new Error('shell exited ' + code + ':\n' + log)));
    });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    return { child, port, exited, log: () => log };
}

async function stoppedAt(dc, stopped, reason, file, line) {
    const e = await within(stopped, reason + ' at ' + path.basename(file) + ':' + line);
    assert.strictEqual(e.body.reason, reason);
    const st = await dc.stackTraceRequest({ threadId: e.body.threadId });
    const top = st.body.stackFrames[0];
    assert.strictEqual(top.source && top.source.path, file, 'stopped in ' + JSON.stringify(top));
    assert.strictEqual(top.line, line);
    return { frame: top.id, thread: e.body.threadId, frames: st.body.stackFrames };
}

async function variables(dc, ref) {
    const r = await dc.variablesRequest({ variablesReference: ref });
    const out = {};
    for (const v of r.body.variables) out[v.name] = v;
    return out;
}

async function main() {
    const shellRun = startShell();
    const port = await within(shellRun.port, 'the debugger to listen');
    const dc = new DebugClient('node', 'unused', 'lua');
    const outputs = [];
    dc.on('output', (e) => outputs.push(e.body.output));
    const printed = (text) => new Promise((resolve) => {
        const look = () => outputs.some((o) => o.includes(text));
        if (look()) return resolve();
        const on = () => { if (look()) { dc.removeListener('output', on); resolve(); } };
        dc.on('output', on);
    });
    await dc.start(port);
    const initialized = dc.waitForEvent('initialized');
    const init = await dc.initializeRequest();
    assert.ok(init.body.supportsConfigurationDoneRequest);
    await within(initialized, 'initialized');
    await dc.attachRequest({});
    const bps = await dc.setBreakpointsRequest({
        source: { path: counter }, breakpoints: [{ line: 11 }, { line: 14 + 100 }] });
    assert.strictEqual(bps.body.breakpoints[0].verified, true);
    assert.strictEqual(bps.body.breakpoints[0].line, 11);
    assert.strictEqual(bps.body.breakpoints[1].verified, false);  // past the file's code
    await dc.setExceptionBreakpointsRequest({ filters: ['uncaught'] });
    await dc.configurationDoneRequest();
    await within(printed('debugger-game: ready'), 'main to run (print as output)');

    // A tap on the button stops in its handler.
    let stopped = dc.waitForEvent('stopped');
    shellRun.child.stdin.write('@tap Button\n');
    let at = await stoppedAt(dc, stopped, 'breakpoint', counter, 11);
    const scopes = await dc.scopesRequest({ frameId: at.frame });
    let locals = await variables(dc, scopes.body.scopes[0].variablesReference);
    assert.ok(locals.go, 'the handler has its button: ' + Object.keys(locals));
    assert.strictEqual(locals.go.type, 'GameObject');
    const fields = await variables(dc, locals.go.variablesReference);
    assert.strictEqual(fields.name && fields.name.value, '"Button"');
    const ups = await variables(dc, scopes.body.scopes[1].variablesReference);
    assert.ok(ups.M && ups.Shop, 'upvalues M and Shop: ' + Object.keys(ups));

    // Over, into the other module, out again.
    stopped = dc.waitForEvent('stopped');
    await dc.nextRequest({ threadId: at.thread });
    at = await stoppedAt(dc, stopped, 'step', counter, 12);
    locals = await variables(dc, (await dc.scopesRequest({ frameId: at.frame })).body.scopes[0].variablesReference);
    assert.strictEqual(locals.before.value, '0');
    stopped = dc.waitForEvent('stopped');
    await dc.stepInRequest({ threadId: at.thread });
    at = await stoppedAt(dc, stopped, 'step', shop, 4);
    assert.strictEqual(at.frames[1].source.path, counter);
    stopped = dc.waitForEvent('stopped');
    await dc.stepOutRequest({ threadId: at.thread });
    at = await stoppedAt(dc, stopped, 'step', counter, 13);
    const price = await dc.evaluateRequest({ expression: 'price', frameId: at.frame, context: 'hover' });
    assert.strictEqual(price.body.result, '10');

    // The console changes what the game then shows.
    await dc.evaluateRequest({ expression: 'M.title = "Taps"', frameId: at.frame, context: 'repl' });
    await dc.continueRequest({ threadId: at.thread });
    await within(printed('debugger-game: Taps: 1 price 10'), 'the changed title in the game');

    // A conditional breakpoint: only the second tap (before == 1) stops.
    await dc.setBreakpointsRequest({ source: { path: counter }, breakpoints: [{ line: 13, condition: 'before == 1' }] });
    stopped = dc.waitForEvent('stopped');
    shellRun.child.stdin.write('@tap Button\n');
    at = await stoppedAt(dc, stopped, 'breakpoint', counter, 13);
    const before = await dc.evaluateRequest({ expression: 'before', frameId: at.frame, context: 'watch' });
    assert.strictEqual(before.body.result, '1');
    await dc.setBreakpointsRequest({ source: { path: counter }, breakpoints: [] });
    await dc.continueRequest({ threadId: at.thread });
    await within(printed('debugger-game: Taps: 2 price 20'), 'the second tap to finish');

    // The third tap raises an error that nothing catches: it stops where it was raised.
    stopped = dc.waitForEvent('stopped');
    shellRun.child.stdin.write('@tap Button\n');
    at = await stoppedAt(dc, stopped, 'exception', counter, 20);
    const info = await dc.exceptionInfoRequest({ threadId: at.thread });
    assert.ok(/attempt to index/.test(info.body.description), info.body.description);
    assert.ok(/Counter\.lua:14/.test(info.body.details.stackTrace), info.body.details.stackTrace);
    assert.strictEqual(at.frames[1].line, 14);
    await dc.continueRequest({ threadId: at.thread });

    await dc.disconnectRequest({ terminateDebuggee: true });
    const code = await within(shellRun.exited, 'the shell to quit');
    const log = shellRun.log();
    assert.ok(/UIButton.*failed|attempt to index/.test(log), 'the error was logged as before:\n' + log);
    assert.strictEqual(code, 0, log);
    if (process.env.SHOW_LOG) console.log(log);
    console.log('debugger session (' + mode + '): TEST PASSED');
}

main().catch((e) => {
    console.log('TEST FAILED (' + mode + '): ' + (e && e.stack || e));
    process.exit(1);
});
