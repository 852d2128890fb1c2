#include "access/received_lines.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace {

void ExpectSame(const CReceivedLines& queue, const std::deque<std::string>& model) {
  ASSERT_EQ(queue.size(), model.size());
  ASSERT_EQ(queue.empty(), model.empty());
  size_t i = 0;
  for (const CStringA& line : queue) {
    ASSERT_EQ(line.str(), model[i]) << "line " << i;
    ++i;
  }
  EXPECT_EQ(i, model.size());
  if (model.empty()) return;
  EXPECT_EQ(queue.FrontView(), model.front());
  EXPECT_EQ(queue.front().str(), model.front());
  EXPECT_EQ(queue.back().str(), model.back());
  EXPECT_EQ(queue[model.size() / 2].str(), model[model.size() / 2]);
}

}  // namespace

// Lines pushed and taken in runs that let the queue empty now and then, and
// in runs that keep it from emptying for thousands of lines (a server that
// keeps sending): every line comes out whole and in order, NULs and empty
// lines included, through each way of reading it.
TEST(ReceivedLines, BehavesAsAQueueOfStrings) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    CReceivedLines queue;
    std::deque<std::string> model;
    int made = 0;
    auto line = [&] {
      std::string text = "line " + std::to_string(made++);
      switch (rng() % 5) {
        case 0: text.clear(); break;
        case 1: text += std::string("\0\r", 2); break;
        case 2: text += std::string(rng() % 3000, 'x'); break;
        default: break;
      }
      return text;
    };
    for (int round = 0; round < 90; ++round) {
      // Mostly a few more pushed than taken, so that long stretches pass
      // without the queue emptying; every thirtieth round drains it.
      const int pushes = 10 + static_cast<int>(rng() % 90);
      for (int k = 0; k < pushes; ++k) {
        model.push_back(line());
        queue.push_back(model.back());
      }
      if (rng() % 4 == 0 && !model.empty()) {
        model.pop_back();
        queue.pop_back();
      }
      const size_t takes = round % 30 == 29 ? model.size() : std::min(model.size(), size_t{pushes - 5u});
      for (size_t k = 0; k < takes; ++k) {
        ASSERT_EQ(queue.FrontView(), model.front());
        model.pop_front();
        queue.pop_front();
      }
      ExpectSame(queue, model);
    }
    CReceivedLines copy;
    for (const std::string& l : model) copy.push_back(l);
    EXPECT_TRUE(copy == queue);
    if (!model.empty()) {
      copy.pop_back();
      EXPECT_TRUE(copy != queue);
    }
    queue.clear();
    EXPECT_TRUE(queue.empty());
  }
}
