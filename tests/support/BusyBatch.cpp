/*
 * Keeps a batch running in a real window for as long as a test wants to look at it. The
 * constructor makes the folders and writes the decoder script, Settings points a window at that
 * script, and the first word MakeInput puts into a file picks the script's branch. Start then
 * returns with the batch under way, and Stop ends it.
 */
#include "support/BusyBatch.h"

#include "support/FakeDecoder.h"
#include "support/PromptRecorder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

namespace {

// The real decoder's lines: its failure names the input; a slow job shows
// its duration, then the same progress (100 s of 250) every 0.2 s until it
// is stopped.
const QByteArray kBusyDecoder = R"sh(case "$(head -c 6 "$2")" in
  broken*) printf 'mirvex: cannot read input "%s": Invalid data found when processing input\n' "$2" >&2; exit 1 ;;
  slow*) printf '  Duration: 00:04:10.00, start: 0.000000, bitrate: N/A\n' >&2
    trap 'exit 143' TERM
    while :; do printf 'size=    3920kB time=00:01:40.00 bitrate= 321.1kbits/s\r' >&2; sleep 0.2; done ;;
  *) printf 'mp3' > "$6" ;;
esac)sh";

} // namespace

BusyBatch::BusyBatch(const QString &dir)
    : bin(dir + QStringLiteral("/bin"))
    , out(dir + QStringLiteral("/Music"))
{
    QDir().mkpath(bin);
    QDir().mkpath(out);
    WriteFakeDecoder(bin, kBusyDecoder);
}

TSettings BusyBatch::Settings(const TSettings &base) const
{
    // Only the decoder's markers and folder are replaced; the rest of `base` is kept.
    TSettings s = base;
    const TSettings fake = FakeDecoderSettings(bin);
    s.DecoderMarkers = fake.DecoderMarkers;
    s.DecoderDir = fake.DecoderDir;
    return s;
}

QString BusyBatch::MakeInput(const QString &path, const char *word, std::int64_t bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The script looks at the first 6 bytes only. The resize extends the file after the word but
    // also cuts it when `bytes` is too small: "broken" needs at least 6.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(word) < 0 || !file.resize(bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

bool BusyBatch::Start(TestWindow &w, PromptRecorder &prompts)
{
    // Queued before the click, so the answer is ready when the window asks for the folder.
    prompts.answers.enqueue(out);
    if (!Click(w.form.get(), "ConvertToolButton"))
        return false;
    auto *left = w.form->findChild<QLabel *>(QStringLiteral("BatchTimeLeft"));
    // A batch without a slow input may end before the label has text; the wait then runs its full
    // 10 s and Start fails.
    if (left && QTest::qWaitFor([&] { return !w.form->IsIdle() && !left->text().isEmpty(); }, 10000))
        return true;
    // Say where it stands instead.
    QStringList rows;
    for (int row = 0; row < w.form->RowCount(); ++row)
        rows << w.form->ListView->topLevelItem(row)->toolTip(1);
    qWarning("busy batch: idle %d, rows [%s], status \"%s\", messages [%s]", int(w.form->IsIdle()),
             qPrintable(rows.join(u", ")), qPrintable(w.form->StatusLine()),
             qPrintable(prompts.messages().join(u", ")));
    return false;
}

bool BusyBatch::Stop(TestWindow &w)
{
    // Setting the flag directly leaves no prompt to answer; qWaitFor runs the event loop, so the
    // window can act on it.
    w.form->FStopRequested = true;
    return QTest::qWaitFor([&] { return w.form->IsIdle(); }, 10000);
}
