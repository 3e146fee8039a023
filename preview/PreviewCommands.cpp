#include "preview/PreviewCommands.h"

#include "preview/AudioOut.h"
#include "shell/ConvertUnit.h"
#include "shell/Prompts.h"

#include <QFile>
#include <QToolButton>

std::uint32_t PlayStream = 0;

namespace {

constexpr int kOutputRate = 44100;
// Handles below this value are failures.
constexpr std::uint32_t kFirstStream = 45;

} // namespace

void TConvertForm::StartAudio()
{
    // Any patch level of the expected major.minor will do.
    const std::uint32_t version = AudioOut::GetVersion();
    if (int(version >> 24) != Settings.AudioMajor || int((version >> 16) & 0xFF) != Settings.AudioMinor)
        ShowMessageBox(TMessageKind::Startup, nullptr, QStringLiteral("\"bass.dll\" version is error!"));
    if (!AudioOut::Init(kOutputRate))
        ShowMessageBox(TMessageKind::Startup, nullptr, QStringLiteral("\"bass.dll\" can't init."));
}

void TConvertForm::PlayToolButtonClick()
{
    const int row = SelectedRow();
    if (row < 0) {
        ShowInformation(QStringLiteral("Please select one File or Webpage."));
        return;
    }
    if (RowResult(row).isEmpty()) {
        ShowInformation(QStringLiteral("Please convert to MP3 files."));
        return;
    }
    // The old preview stops before the new one is made, so a failure leaves silence.
    AudioOut::StreamFree(PlayStream);
    PlayStream = 0;

    const QString path = RowResult(row);
    const QString failure = QStringLiteral("Can't play \"") + path + QStringLiteral("\".");
    try {
        PlayStream = AudioOut::StreamCreateFile(QFile::encodeName(path));
        if (PlayStream >= kFirstStream)
            AudioOut::ChannelPlay(PlayStream);
        else
            ShowError(failure);
    } catch (...) {
        ShowError(failure);
    }
}

void TConvertForm::StopToolButtonClick()
{
    try {
        AudioOut::ChannelPause(PlayStream);
    } catch (...) {
    }
}

void TConvertForm::ListViewDblClick()
{
    const int row = SelectedRow();
    if (row < 0 || RowResult(row).isEmpty() || !PlayToolButton->isEnabled())
        return;
    PlayToolButtonClick();
}
