#pragma once
// One plain HTTP exchange of the stand-in's helpers (its admin endpoints,
// the broker); throws std::runtime_error on transport errors and answers
// other than 200.

#include <string>

namespace qv::test {

std::string HttpExchange(const std::string& url, const std::string* postBody);

} // namespace qv::test
