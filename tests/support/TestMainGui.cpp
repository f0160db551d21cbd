/*
 * Runs the GUI tests through runGuiTests with QApplication as the application type.
 */
#include "GuiTestMain.h"

#include <QApplication>

int main(int argc, char **argv) { return ostrel::test::runGuiTests<QApplication>(argc, argv); }
