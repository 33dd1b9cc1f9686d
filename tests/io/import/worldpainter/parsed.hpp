// A stream built in a test, parsed and indexed, with its top-level items at hand.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

#include "io/import/worldpainter/jobj.hpp"
#include "stream_builder.hpp"

namespace quarrend::test::wp {

inline io::worldpainter::jser::Stream parse_or_throw(const Bytes& b) {
  auto r = io::worldpainter::jser::parse(b);
  if (!r) throw std::runtime_error(r.error().to_string());
  return std::move(r).value();
}

struct Parsed {
  explicit Parsed(const std::vector<JP>& top) : Parsed(stream(top)) {}
  explicit Parsed(const Bytes& b) : s(parse_or_throw(b)), h(s) {}
  Parsed(const Parsed&) = delete;

  io::worldpainter::ItemId top(size_t k) const { return s.contents.at(k); }
  io::worldpainter::JObj obj(size_t k) const { return *h.as_obj(top(k)); }

  io::worldpainter::jser::Stream s;
  io::worldpainter::Handles h;
};

}  // namespace quarrend::test::wp
