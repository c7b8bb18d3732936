/*
 * Sends each prompt to the window unless unattended. When unattended, message and error boxes
 * become tray balloons through Notify, and AskLine answers nullopt, as a cancel would.
 */
#include "unattended_prompts.h"

#include "emulator/emulator_texts.h"

void UnattendedPrompts::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (!unattended_) return window_.ShowMessage(text, caption, icon);
  // When unattended, these two captions are not shown at all, not even as a balloon.
  if (caption == emulator_text::kAboutCaption || caption == emulator_text::kCancelled) return;
  Notify(text);
}

void UnattendedPrompts::ShowErrorBox(const std::string& text) {
  if (!unattended_) return window_.ShowErrorBox(text);
  Notify(text);
}

std::optional<std::string> UnattendedPrompts::AskLine(const std::string& caption, const std::string& prompt,
                                                      const std::string& initial) {
  if (!unattended_) return window_.AskLine(caption, prompt, initial);
  return std::nullopt;
}

// A port retried every few seconds would otherwise bring the same balloon each time.
void UnattendedPrompts::Notify(const std::string& text) {
  // Only a repeat of the last text is dropped: A, B, A brings three balloons.
  if (text == lastNotified_) return;
  lastNotified_ = text;
  tray_.ShowBalloon(text, emulator_text::kBalloonTitle);
}
