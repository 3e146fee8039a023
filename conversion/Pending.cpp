/*
 * Gives the form's conversion methods bodies that do nothing: actions return at once,
 * MakeOutputName yields an empty string, and both decoder checks answer false whatever their
 * arguments.
 */
#include "shell/ConvertUnit.h"
// Pending: conversion.
void TConvertForm::StartDecoder() {}
QString TConvertForm::MakeOutputName(const QString &) const { return {}; }
void TConvertForm::StartCurrentJob() {}
void TConvertForm::TimerTimer() {}
void TConvertForm::ConvertToolButtonClick() {}
bool TConvertForm::DecoderReady() { return false; }
bool TConvertForm::CheckDecoderMarkers(const QString &, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) { return false; }
void TConvertForm::CompleteJob() {}
void TConvertForm::ShowProgress(const QString &) {}
void TConvertForm::FailJob() {}
