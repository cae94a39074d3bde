// A window's control by its design name, for tests (the window itself uses its generated
// members). Fails the test when the control is missing or of another class.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <stdexcept>

namespace quorin::test {

template <class T>
T* Child(const QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    ADD_FAILURE() << "no control " << name;
    throw std::runtime_error(name);
  }
  return child;
}

}  // namespace quorin::test
