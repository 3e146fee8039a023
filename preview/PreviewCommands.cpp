#include "preview/PreviewCommands.h"

#include "app/Texts.h"
#include "preview/AudioOut.h"
#include "shell/ConvertUnit.h"
#include "shell/Prompts.h"

#include <QFile>
#include <QToolButton>

std::uint32_t PlayStream = 0;

namespace {

constexpr int kOutputRate = 44100;

} // namespace

void TConvertForm::StartAudio()
{
    // Any patch level of the expected major.minor will do.
    const std::uint32_t version = AudioOut::GetVersion();
    if (int(version >> 24) != Settings.AudioMajor || int((version >> 16) & 0xFF) != Settings.AudioMinor)
        ShowMessageBox(TMessageKind::Startup, nullptr, Texts::AudioVersionWrong);
    // A signal that closed the first box ends the program: no second box.
    if (!AudioOut::Init(kOutputRate) && !FTerminated)
        ShowMessageBox(TMessageKind::Startup, nullptr, Texts::AudioCantInit);
}

void TConvertForm::PlayToolButtonClick()
{
    const int row = SelectedRowOrTell();
    if (row < 0)
        return;
    if (RowResult(row).isEmpty()) {
        ShowInformation(Texts::ConvertFirst);
        return;
    }
    // The old preview stops before the new one is made, so a failure leaves silence.
    AudioOut::StreamFree(PlayStream);
    PlayStream = 0;

    const QString path = RowResult(row);
    PlayStream = AudioOut::StreamCreateFile(QFile::encodeName(path));
    if (PlayStream >= AudioOut::kFirstHandle)
        AudioOut::ChannelPlay(PlayStream);
    else
        ShowError(Texts::CantPlay(path));
}

void TConvertForm::StopToolButtonClick()
{
    AudioOut::ChannelPause(PlayStream);
}

void TConvertForm::ListViewDblClick()
{
    const int row = SelectedRow();
    if (row < 0 || RowResult(row).isEmpty() || !PlayToolButton->isEnabled())
        return;
    PlayToolButtonClick();
}
