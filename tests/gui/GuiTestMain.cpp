// The main of the desktop program's test program: runs the one test class
// its first argument names, as QTEST_MAIN would in a program of its own.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <map>
#include <vector>

#include "TestClassRegistry.h"

namespace rowsmith::gui_test {
namespace {

std::map<QString, TestClassFactory>& registry() {
  static std::map<QString, TestClassFactory> classes;
  return classes;
}

}  // namespace

bool registerTestClass(const char* name, TestClassFactory factory) {
  registry().emplace(QString::fromLatin1(name), std::move(factory));
  return true;
}

QStringList testClassNames() {
  QStringList names;
  for (const auto& entry : registry()) names << entry.first;
  return names;
}

std::unique_ptr<QObject> createTestClass(const QString& name) {
  const auto found = registry().find(name);
  return found == registry().end() ? nullptr : found->second();
}

}  // namespace rowsmith::gui_test

int main(int argc, char** argv) {
  using namespace rowsmith::gui_test;
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s TEST-CLASS [QtTest options and test functions]\n",
                 argc > 0 ? argv[0] : "gui_tests");
    std::fprintf(stderr, "test classes:\n");
    for (const QString& name : testClassNames()) std::fprintf(stderr, "  %s\n", qPrintable(name));
    return 2;
  }
  const QString name = QString::fromLocal8Bit(argv[1]);

  // QtTest sees the program's name followed by the arguments after the class.
  std::vector<char*> arguments{argv[0]};
  arguments.insert(arguments.end(), argv + 2, argv + argc);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  QApplication app(count, arguments.data());
  app.setAttribute(Qt::AA_Use96Dpi, true);

  const std::unique_ptr<QObject> test = createTestClass(name);
  if (!test) {
    std::fprintf(stderr, "no test class is called %s\n", qPrintable(name));
    return 2;
  }
  return QTest::qExec(test.get(), count, arguments.data());
}
