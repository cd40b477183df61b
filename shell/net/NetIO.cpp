/*
 * Runs the shared io_context on a thread of its own, started by the first Context call.
 */
#include "shell/net/NetIO.h"

#include <asio/executor_work_guard.hpp>
#include <thread>

namespace netio {
namespace {

struct Service {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    // Declared last, so the context and its work guard exist before the thread uses them.
    std::thread thread{[this] { io.run(); }};
    ~Service() {
        work.reset();
        io.stop();
        thread.join();
    }
};

}  // namespace

asio::io_context& Context() {
    static Service service;
    return service.io;
}

}  // namespace netio
