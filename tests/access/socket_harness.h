// Drives a CASocket on the test's own thread: records the callbacks in the
// order they come and the lines each receive notification delivered, and
// pumps the socket's events until a condition holds or a limit passes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "access/a_socket.h"

class SocketRecorder : public CASocketEvents {
 public:
  explicit SocketRecorder(CASocket& socket) : m_socket(socket) { socket.m_pThread = this; }

  void OnConnected() override {
    events.push_back("connected");
    if (onConnected) onConnected();
  }
  void OnReceive() override {
    events.push_back("receive");
    while (!m_socket.m_ReceiveLines.empty()) {
      const CStringA& line = m_socket.m_ReceiveLines.front();
      lines.emplace_back(line.GetString(), static_cast<size_t>(line.GetLength()));
      m_socket.m_ReceiveLines.pop_front();
      if (onLine) onLine(lines.back());
    }
  }
  void OnClosed() override {
    events.push_back("closed");
    ended = true;
  }
  void OnSocketError() override {
    events.push_back("error " + std::to_string(m_socket.m_nLastError));
    ended = true;
  }

  // Pumps until done() or the limit; true when done() came first.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      m_socket.WaitAndDispatch(20);
    }
    return true;
  }
  bool PumpUntilEnded(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return PumpUntil([this] { return ended; }, limit);
  }
  std::string EventText() const {
    std::string text;
    for (const std::string& e : events) text += (text.empty() ? "" : ", ") + e;
    return text;
  }

  std::vector<std::string> events;
  std::vector<std::string> lines;
  bool ended = false;
  std::function<void()> onConnected;
  std::function<void(const std::string&)> onLine;

 private:
  CASocket& m_socket;
};
