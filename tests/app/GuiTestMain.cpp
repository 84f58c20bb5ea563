// The main of the offscreen dialog tests: the private ODBC configuration and
// runtime folder exist before QApplication, then each test class runs.
#include "GuiTestSupport.h"

#include <QApplication>
#include <QTest>

QObject* NewDialogTest();
QObject* NewLogTest();

int main(int argc, char** argv) {
    nrv::test::PrepareGuiTestProcess("offscreen");
    QApplication app(argc, argv);
    int failures = 0;
    for (auto* make : {&NewDialogTest, &NewLogTest}) {
        QObject* test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
