#pragma once
// Runs a scope without root's rights over files, so that a folder the test makes read-only is
// read-only for the code under test too: root takes the effective user id of "nobody" for the
// scope and gets its own back at the end; any other user lacks those rights already.
#include <gtest/gtest.h>
#include <unistd.h>

class AsUnprivilegedUser {
 public:
  static constexpr uid_t kNobody = 65534;
  AsUnprivilegedUser() {
    if (::geteuid() != 0) return;
    EXPECT_EQ(::seteuid(kNobody), 0);
    switched_ = true;
  }
  ~AsUnprivilegedUser() {
    if (switched_) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
  AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

 private:
  bool switched_ = false;
};
