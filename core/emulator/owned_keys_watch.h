#pragma once
// Used by the operations that change a key the program owns (outputs.cpp, port_connection.cpp):
// made at the operation's start, it saves the keys when it ends if they changed meanwhile, also
// when a step after the change throws. The save's own failure never leaves it (SaveOwnedKeys).
#include "emulator/emulator.h"

class Emulator::OwnedKeysWatch {
 public:
  explicit OwnedKeysWatch(Emulator& emulator) : emulator_(emulator), before_(emulator.CurrentOwnedKeys()) {}
  ~OwnedKeysWatch() {
    if (emulator_.CurrentOwnedKeys() != before_) emulator_.SaveOwnedKeys();
  }
  OwnedKeysWatch(const OwnedKeysWatch&) = delete;
  OwnedKeysWatch& operator=(const OwnedKeysWatch&) = delete;

 private:
  Emulator& emulator_;
  const OwnedKeys before_;
};
