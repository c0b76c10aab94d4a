// Typing into a note's text near its 33,000-character limit: each keystroke
// in the note edit sheet reads the text, counts its user-perceived
// characters, checks the limit and records an undo step. Prints the median
// per keystroke beside the bare text widget's insert (goal: under 5 ms).

#include "BenchText.h"
#include "editor/NoteEditSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextEdit>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tsy;

namespace
{

// 32,990 user-perceived characters of the shared benchmark text, with an
// emoji (outside the BMP) after every tenth word, so that the text is longer
// than the limit in UTF-16 units and every keystroke has to count.
QString longComment()
{
    QRandomGenerator rng(7);
    const QString emoji = QStringLiteral("🙂 ");
    QString text;
    int characters = 0;
    for (int word = 1; characters < 32990; ++word) {
        const QString next = word % 10 == 0 ? emoji : tsy::bench::randomText(rng, 1);
        for (qsizetype i = 0; i < next.size() && characters < 32990; ++i) {
            text += next[i];
            if (!next[i].isHighSurrogate())
                ++characters;
        }
    }
    return text;
}

struct Typing {
    QWidget window;
    NoteEditSheet *sheet;
    QTextEdit bare;

    Typing()
    {
        NoteEditValues values;
        values.comment = longComment();
        sheet = new NoteEditSheet(values, WindowEnv{}, &window);
        bare.setAcceptRichText(false);
        bare.setPlainText(values.comment);
        moveToEnd(sheet->textEditor());
        moveToEnd(&bare);
    }
    static void moveToEnd(QTextEdit *editor)
    {
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        editor->setTextCursor(cursor);
    }
    // One character typed and taken back again: two keystrokes.
    static void typeAndErase(QTextEdit *editor)
    {
        QTextCursor cursor = editor->textCursor();
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
    }
};

Typing &typing()
{
    static Typing instance;
    return instance;
}

void BM_SheetKeystroke(benchmark::State &state)
{
    for (auto _ : state)
        Typing::typeAndErase(typing().sheet->textEditor());
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_BareTextEditKeystroke(benchmark::State &state)
{
    for (auto _ : state)
        Typing::typeAndErase(&typing().bare);
    state.SetItemsProcessed(state.iterations() * 2);
}

BENCHMARK(BM_SheetKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTextEditKeystroke)->Unit(benchmark::kMicrosecond);

double medianKeystrokeMs(QTextEdit *editor)
{
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        Typing::typeAndErase(editor);
        samples.push_back(double(timer.nsecsElapsed()) / 2e6);
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const double sheet = medianKeystrokeMs(typing().sheet->textEditor());
    const double bare = medianKeystrokeMs(&typing().bare);
    std::printf("keystroke in a %lld-unit comment: sheet median %.3f ms; bare text widget %.3f ms (goal: < 5 ms)\n",
                static_cast<long long>(typing().sheet->textEditor()->toPlainText().size()), sheet, bare);
    std::printf("undo steps recorded: %s\n", typing().sheet->model()->canUndoComment() ? "yes" : "no");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
