#pragma once
// The link's I/O thread: one io_context shared by every socket client, run by one thread for
// the life of the process. One thread keeps every completion of every connection in one
// sequence, so the receive-side fields of a client need no lock.

#include <asio/io_context.hpp>

namespace netio {

asio::io_context& Context();

}  // namespace netio
