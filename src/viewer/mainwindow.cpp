/*
 * Constructs and destroys the top-level window, handing only its parent to QMainWindow.
 */
#include "viewer/mainwindow.h"

namespace viewer {

MainWindow::MainWindow(const QString &, const QString &, QWidget *parent) : QMainWindow(parent) {}

MainWindow::~MainWindow() = default;

void MainWindow::openBundle(const QString &) {}

} // namespace viewer
