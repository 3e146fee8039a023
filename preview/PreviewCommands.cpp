#include "shell/ConvertUnit.h"
// Pending: preview commands.
void TConvertForm::StartAudio() {}
void TConvertForm::PlayToolButtonClick() {}
void TConvertForm::StopToolButtonClick() {}
void TConvertForm::ListViewDblClick() {}
