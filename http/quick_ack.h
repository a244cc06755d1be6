#pragma once
// Acknowledging an answer's bytes at once on the HTTP client's sockets.
//
// Many small servers (Python's http.server among them) write an answer's headers and its body
// in two writes and leave Nagle's algorithm on, so the body waits until the headers are
// acknowledged. Linux delays that acknowledgement on a connection that sends as well as
// receives, by up to 40 ms, and so every answer on a kept-open connection would wait that
// long. TCP_QUICKACK makes the acknowledgement go at once, but the kernel clears it again
// whenever the client sends (the next request), so it is set on every socket the client makes
// and again each time an answer's headers have been read, which also sends an acknowledgement
// the kernel is holding back.
//
// It is only a speed-up: where it cannot be set (another system, a socket that is not TCP)
// nothing else changes. The sockets of each easy handle are known from the moment libcurl
// makes them until it closes them (libcurl 7.88 names no socket during a transfer).
// All functions are thread-safe.

#include <curl/curl.h>

namespace zarvel {

// Makes the easy handle's new sockets acknowledge at once, and keeps them known to
// RearmQuickAck until libcurl closes them. To be set on every hop, as the handle's options
// are reset between hops; a connection keeps the close callback it was made with.
void UseQuickAck(CURL* easy) noexcept;

// Sets the option again on the socket of the easy handle's current connection (the one its
// transfer runs on), sending a held-back acknowledgement now. To be called from a callback of
// a transfer that UseQuickAck prepared, once data has been read.
void RearmQuickAck(CURL* easy) noexcept;

}  // namespace zarvel
