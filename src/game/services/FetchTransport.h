#pragma once
// The browser's transport to the board: the page's fetch (FetchTransport.js), answered between
// frames. Every exchange is bounded as the desktop's: the body's size (read as a stream and cut
// past the limit) and the whole exchange by the wall clock; redirects are no answer.
#include <memory>
#include <string>

#include "game/services/HttpTransport.h"

namespace gameservices {

std::unique_ptr<HttpTransport> fetchTransport(const std::string& origin, const TransportLimits& limits = {});

// The board the page plays on: the one its address names with ?board= (on the page's own host
// or a loopback one only: a link cannot send a player's signed requests elsewhere), else the
// settings' `fallback`, else the page's own origin (scripts/host passes /v1/ to the board there).
std::string pageBoardUrl(const std::string& fallback);

}  // namespace gameservices
