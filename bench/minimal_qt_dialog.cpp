// The yardstick for the start-up benchmark: the least a Qt Widgets program can show, a dialog with one field.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include "report_shown.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zarvo::standin::qt::reportFirstShownIfAsked(app);

    QDialog dialog;
    dialog.setWindowTitle("Minimal Qt Dialog");
    auto* field = new QLineEdit("808000", &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    dialog.show();
    return app.exec();
}
