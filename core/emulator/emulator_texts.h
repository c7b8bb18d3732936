#pragma once
// What the emulator shows the operator: the texts of its boxes, balloons and tray tip (used
// exactly as they are, Russian included), and the picture files it puts on the window.

// Texts the operator sees.
namespace emulator_text {
inline constexpr const char* kTrayTip = "RS-232/USB Emulator barrier - test bench";
inline constexpr const char* kAboutCaption = "О программе...";
inline constexpr const char* kStartupInfo =
    "Интерактивный эмулятор контроля шлагбаума NiceSigno-6 по RS-232/USB\n"
    "Автор: Вирелан\n"
    "https://example.org/barrier-emulator";
inline constexpr const char* kBalloonTitle = "Эмулятор контроля шлагбаума NiceSigno-6 по RS-232/USB";
inline constexpr const char* kPortBusyOrMissing = "COM порт занят или не существует!";
inline constexpr const char* kChooseAnother = "Выберите другой...";
inline constexpr const char* kChoosePortCaption = "Выберите COM-порт";
inline constexpr const char* kNoPortChosen = "COM порт не выбран";
inline constexpr const char* kCancelled = "Отмена...";
inline constexpr const char* kTxPeriodRefusedPrefix = "Передача не включена: период TX_INTERVAL=";
inline constexpr const char* kTxPeriodRefusedSuffix = " мс вне пределов от 1 до 1000000 мс";
inline constexpr const char* kPortNameLineBreak = "Имя COM-порта не может содержать перевод строки";
inline constexpr const char* kPortNameNotCp1251 =
    "Имя COM-порта содержит знаки, которых нет в кодировке Windows-1251 файла настроек";
inline constexpr const char* kTxHintPrefix = "Enable transmission of the packet $";
// A port whose device went away and came back (the port's name follows each).
inline constexpr const char* kPortLostPrefix = "Порт отключён: ";
inline constexpr const char* kPortLostSuffix = ". Он откроется сам, когда устройство вернётся.";
inline constexpr const char* kPortBackPrefix = "Порт снова подключён: ";
// The tip: kTrayTip, then while the port is away kTrayTipAway, then the lane and the port:
// "RS-232/USB Emulator barrier - test bench - port away - lane1.ini - COM3".
inline constexpr const char* kTrayTipAway = " - port away";
inline constexpr const char* kTrayTipSeparator = " - ";
// A press of the remote's pin while the port is away reaches no line: the balloon says why.
inline constexpr const char* kRemoteWhileAwayPrefix = "Нажатие не дошло до шлагбаума: порт ";
inline constexpr const char* kRemoteWhileAwaySuffix = " отключён. Он откроется сам, когда устройство вернётся.";
inline constexpr const char* kNoAutoReturnPrefix = "Порт не откроется сам (";
// No port is open: the outputs' clicks change only the window (said once, until a port opens),
// and the RTS box says why beneath its own text.
inline constexpr const char* kNoPortBalloon =
    "Порт не открыт: щелчки по выводам меняют только картинку, линии не переключаются и ничего не "
    "передаётся. Выберите порт: пункт меню «Выбрать порт...» или двойной щелчок по разъёму.";
inline constexpr const char* kNoPortOpenCause = "Причина: ни один COM-порт не открыт.";
inline constexpr const char* kNoAutoReturnSuffix = "): выберите его снова, когда устройство вернётся.";
}  // namespace emulator_text

// Picture files, relative to the current directory.
namespace picture_file {
inline constexpr const char* kBarrierOpen = "pic/Nice Signo 6_open.bmp";
inline constexpr const char* kBarrierClosed = "pic/Nice Signo 6_close.bmp";
inline constexpr const char* kCarOn = "pic/car_on.bmp";
inline constexpr const char* kCarOff = "pic/car_off.bmp";
inline constexpr const char* kBeamOptocouplerOn = "pic/optron1_on.bmp";
inline constexpr const char* kBeamOptocouplerOff = "pic/optron1_off.bmp";
inline constexpr const char* kRemoteOptocouplerOn = "pic/optron2_on.bmp";
inline constexpr const char* kRemoteOptocouplerOff = "pic/optron2_off.bmp";
inline constexpr const char* kRemoteControlOn = "pic/pult_on.bmp";
inline constexpr const char* kRemoteControlOff = "pic/pult_off.bmp";
}  // namespace picture_file
