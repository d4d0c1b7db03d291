#pragma once

#include <unistd.h>

#include <utility>

// A file descriptor closed with its owner. Only the runner's own files go through it:
// those it reads or locks, never one whose close could lose written data.
class Descripteur {
 public:
  Descripteur() = default;
  explicit Descripteur(int fd) : fd_(fd) {}
  Descripteur(Descripteur&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
  Descripteur& operator=(Descripteur&& autre) noexcept {
    std::swap(fd_, autre.fd_);
    return *this;
  }
  ~Descripteur() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
