// How often a static text that keeps changing reaches the screen, on every backend.
#pragma once

namespace qv::ui {

// At most this many milliseconds between two paints of a changing static text: 5 a second. A
// person reads a count a few times a second; each paint holds the forwarding loop and wakes the
// window system, and at 20 paints a second that alone doubled the loop's 99th percentile latency
// (bench/run_relay_bench.sh, 64 and 1,024 bytes at 5,000 datagrams a second).
inline constexpr int kTextPaintIntervalMs = 200;

}  // namespace qv::ui
