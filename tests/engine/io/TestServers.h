#pragma once
// Servers the update tests talk to, all on loopback and owned by the test: nginx with its own
// configuration in a temporary folder, a raw socket peer that stops sending mid-file, and a
// small Python server that misbehaves on the paths its rules name.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/io/TestFiles.h"
#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

namespace testsupport {

inline int FreeLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

inline bool CanConnect(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A self-signed certificate for 127.0.0.1 made with the openssl tool: cert() is also the CA
// bundle a client needs to trust it.
class TestCertificate {
public:
    TestCertificate() {
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            key() + " -out " + cert() + " >/dev/null 2>&1";
        ok_ = std::system(cmd.c_str()) == 0;
    }
    bool ok() const { return ok_; }
    std::string cert() const { return dir_.str() + "/cert.pem"; }
    std::string key() const { return dir_.str() + "/key.pem"; }

private:
    TempDir dir_;
    bool ok_ = false;
};

// nginx serving `root` on a free loopback port; "/slow/" is sent at 1 KiB/s and any path
// with "stall" in it at one byte a second. With a certificate it speaks https only.
class Nginx {
public:
    explicit Nginx(const std::string& root, const TestCertificate* tls = nullptr) {
        scheme_ = tls ? "https" : "http";
        port_ = FreeLoopbackPort();
        fs::create_directories(dir_.path / "tmp");
        std::ofstream conf(dir_.path / "nginx.conf");
        std::string d = dir_.str();
        conf << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/error.log;\nevents { worker_connections 128; }\n"
             << "http {\n access_log off;\n client_body_temp_path " << d << "/tmp/body;\n"
             << " proxy_temp_path " << d << "/tmp/proxy;\n fastcgi_temp_path " << d
             << "/tmp/fcgi;\n"
             << " uwsgi_temp_path " << d << "/tmp/uwsgi;\n scgi_temp_path " << d << "/tmp/scgi;\n"
             << " keepalive_requests 100000;\n"
             << " server {\n  listen 127.0.0.1:" << port_ << (tls ? " ssl" : "") << ";\n  root "
             << root << ";\n"
             << (tls ? "  ssl_certificate " + tls->cert() + ";\n  ssl_certificate_key " +
                           tls->key() + ";\n"
                     : "")
             << "  location /slow/ { limit_rate 1k; }\n"
             << "  location ~ stall { limit_rate 1; }\n }\n}\n";
        conf.close();
        pid_ =
            Spawn({FindProgram("nginx"), "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"});
        for (int i = 0; i < 400 && !CanConnect(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Nginx() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
    }
    bool running() const { return pid_ > 0 && CanConnect(port_); }
    int port() const { return port_; }
    std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

private:
    TempDir dir_;
    std::string scheme_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Answers every request with headers promising `length` bytes, sends `sent` of them, then
// keeps the connection open without sending anything more.
class StallingServer {
public:
    StallingServer(size_t length, size_t sent) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this, length, sent] {
            while (!stop_) {
                int c = ::accept(listen_, nullptr, nullptr);
                if (c < 0) break;
                char buf[4096];
                (void)::recv(c, buf, sizeof buf, 0);
                std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
                                   "\r\n\r\n" + std::string(sent, 'x');
                (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
                clients_.push_back(c);
            }
        });
    }
    ~StallingServer() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
        for (int c : clients_) ::close(c);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> clients_;
    std::thread thread_;
};

// tests/support/content_server.py serving `root` on a free loopback port. Rules (JSON, see the
// script) are read again for every request, so a test changes them between requests.
class ContentServer {
public:
    explicit ContentServer(const std::string& root) {
        SetRules("{}");
        // Its standard input stays open as long as this process lives: a test that dies
        // takes the server with it. Neither end leaks into other children (the shell).
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::string script = SourceDir() + "/tests/support/content_server.py";
        std::string rules = RulesPath();
        pid_ = Spawn({FindProgram("python3"), script, root, rules}, {out[1], -1, {}, in[0]});
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // "PORT n" once it listens; end of file if it could not start.
        FILE* from = ::fdopen(out[0], "r");
        char line[64] = {0};
        if (from && std::fgets(line, sizeof line, from)) std::sscanf(line, "PORT %d", &port_);
        if (from) std::fclose(from);
    }
    ~ContentServer() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
    }
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Replaced whole (written beside, then renamed), so a request never reads half a file.
    void SetRules(const std::string& json) {
        WriteFile(RulesPath() + ".new", json);
        fs::rename(RulesPath() + ".new", RulesPath());
    }
    bool running() const { return port_ > 0 && CanConnect(port_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string RulesPath() const { return dir_.str() + "/rules.json"; }
    TempDir dir_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
