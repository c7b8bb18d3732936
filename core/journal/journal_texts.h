#pragma once
// The journal's texts for the operator: shown in the timeline window, in a balloon and on standard
// error when the journal cannot reach the disk or leaves a file alone that is not its own. The
// system's own reason (strerror) follows them as the system gives it.
namespace journal_text {
// "<kNotWritten><reason>\n<kFile><path>"
inline constexpr const char* kNotWritten = "Журнал не записывается на диск: ";
// "<kFileRefused><why>\n<kFile><path>"; the journal goes on in the next file name.
inline constexpr const char* kFileRefused = "Журнал не пишет в чужой файл и продолжен в следующем: ";
inline constexpr const char* kFile = "Файл: ";

// Why a file was refused.
inline constexpr const char* kRefusedLink = "на месте файла стоит ссылка";
inline constexpr const char* kRefusedNotRegular = "на месте файла стоит не обычный файл";
inline constexpr const char* kRefusedOtherOwner = "файл принадлежит другому пользователю";
inline constexpr const char* kRefusedSecondName = "у файла есть другое имя (жёсткая ссылка)";
inline constexpr const char* kRefusedNotWritable = "файл не открывается на запись";
}  // namespace journal_text
