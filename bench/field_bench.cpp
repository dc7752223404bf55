// How long an input field of the Linux program takes to take in a long text: ten mebibytes pasted from the
// clipboard, and one mebibyte set through the field's editable text as assistive technology sets it. The program's
// own window on Qt's offscreen platform; each time runs from the paste until the field and the conversion show
// what the field kept. Aim: 100 ms each.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>

#include "application.h"
#include "peer.h"
#include "settings/options.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace {

using namespace zarvo;

standin::qt::QtPeer* g_peer = nullptr;

QLineEdit* snesField() { return qobject_cast<QLineEdit*>(g_peer->widgetOf(GetDlgItem(g_mainWindow, IDE_LEFT))); }

void pasteTenMebibytes(benchmark::State& state) {
    QGuiApplication::clipboard()->setText(QString(10 << 20, '7'));
    QLineEdit* field = snesField();
    field->setFocus();
    for (auto _ : state) {
        field->selectAll();
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(field, &paste);
        benchmark::DoNotOptimize(field->text().size());
    }
    state.counters["kept"] = static_cast<double>(field->text().size());
}

void setOneMebibyteAsAssistiveTechnology(benchmark::State& state) {
    QLineEdit* field = snesField();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    const QString text(1 << 20, '1');
    for (auto _ : state) {
        accessible->editableTextInterface()->replaceText(0, static_cast<int>(field->text().size()), text);
        benchmark::DoNotOptimize(field->text().size());
    }
    state.counters["kept"] = static_cast<double>(field->text().size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string settings = (std::filesystem::temp_directory_path() / "zarvo-field-bench.XXXXXX").string();
    if (!mkdtemp(settings.data())) return 1;
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    char name[] = "field-bench";
    char* args[] = {name, nullptr};
    std::unique_ptr<QApplication> app = standin::qt::createApplication(1, args);
    standin::qt::QtPeer peer;
    g_peer = &peer;
    standin::model().setPeer(&peer);
    g_state = startupState();
    g_instance = GetModuleHandleA(nullptr);
    if (!createMainWindow()) return 1;
    QCoreApplication::processEvents();
    benchmark::RegisterBenchmark("paste 10 MiB into a field", pasteTenMebibytes)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("1 MiB set through the editable text", setOneMebibyteAsAssistiveTechnology)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RunSpecifiedBenchmarks();
    DestroyWindow(g_mainWindow);
    standin::model().setPeer(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    return 0;
}
