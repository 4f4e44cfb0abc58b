#pragma once

// The desktop program's test classes share one test program. Each class
// registers itself under its name; the program's first argument picks the
// class to run, and the rest goes to QtTest as usual:
//
//   gui_tests MainWindowTest [-v2] [testFunction ...]
//
// Each class runs in a process of its own, as it would with a program of
// its own, so no state carries over from one class to the next.
//
// Registration happens while the program starts (static initialisation);
// the registry is read only after that, on the main thread.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace rowsmith::gui_test {

using TestClassFactory = std::function<std::unique_ptr<QObject>()>;

// Registers a test class; returns true so that it can initialise a static.
bool registerTestClass(const char* name, TestClassFactory factory);

// The names of the registered classes, sorted.
QStringList testClassNames();

// A new instance of the class called name, or null when none is.
std::unique_ptr<QObject> createTestClass(const QString& name);

}  // namespace rowsmith::gui_test

// Stands where a test file of its own would write QTEST_MAIN(Class).
#define ROWSMITH_GUI_TEST(Class)                                                           \
  namespace {                                                                              \
  [[maybe_unused]] const bool registered##Class = ::rowsmith::gui_test::registerTestClass( \
      #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); });         \
  }
