#pragma once
// Texts of the main window the operator sees: hints, headings, menu items and the About balloon,
// used exactly as written here (the Russian ones included). The line names and pin numbers drawn
// on the connector stay beside their places in main_window.cpp: they are part of the drawing.
namespace window_text {
inline constexpr const char* kConnectorHint = "DBClick for select number COM port";
// While the port is away, beneath the connector's hint: "<prefix><port><suffix>".
inline constexpr const char* kConnectorAwayPrefix = "\nPort away: ";
inline constexpr const char* kConnectorAwaySuffix = " (opens again by itself when the device returns)";
inline constexpr const char* kBarrierHint = "Мнемоника контроля шлагбаумом";
inline constexpr const char* kCarHint = "Мнемоника наличия автомашины";
inline constexpr const char* kRemoteOptocouplerHint = "Мнемоника оптрона-2";
inline constexpr const char* kBeamOptocouplerHint = "Мнемоника оптрона-1";
inline constexpr const char* kRemoteControlHint = "Мнемоника пульта ДУ";
inline constexpr const char* kBeamSensorHeading = "Контроль датчика прерывания луча";
inline constexpr const char* kRemoteControlHeading = "Контроль пульта ДУ (параллельно кнопке)";

// The hints of the pins, on the circle and on its number alike.
inline constexpr const char* kDcdPinHint = "Input - Pin 1";
inline constexpr const char* kRxPinHint = "Input - Pin 2";
// Until the first transmission sets the packet's own (emulator_text::kTxHintPrefix).
inline constexpr const char* kTxPinHintAtStart = "Enable transmission of the packet $FE";
inline constexpr const char* kDtrPinHint = "Output - Pin 4";
inline constexpr const char* kGndPinHint = "GND";
inline constexpr const char* kDsrPinHint = "Input - Pin 6";
inline constexpr const char* kRtsPinHint = "Output - Pin 7";
inline constexpr const char* kCtsPinHint = "Input - Pin 8";
inline constexpr const char* kRiPinHint = "Input - Pin 9";

// What each picture shows, for assistive technology (its description beside the hint).
inline constexpr const char* kBarrierOpenState = "шлагбаум открыт";
inline constexpr const char* kBarrierClosedState = "шлагбаум закрыт";
inline constexpr const char* kCarOnState = "машина в луче";
inline constexpr const char* kCarOffState = "машины нет";
inline constexpr const char* kOptocouplerOnState = "оптрон светится";
inline constexpr const char* kOptocouplerOffState = "оптрон погашен";
inline constexpr const char* kRemoteControlOnState = "кнопка пульта нажата";
inline constexpr const char* kRemoteControlOffState = "кнопка пульта отпущена";

inline constexpr const char* kAboutItem = "About";
inline constexpr const char* kCloseItem = "Close";
inline constexpr const char* kChoosePortItem = "Choose port...";

// The About balloon: two lines, a rule of kAboutRuleLength hyphens, the developer.
inline constexpr const char* kAboutFirstLine = "• авто-управление приводом шлагбаума через пульт ДУ";
inline constexpr const char* kAboutSecondLine = "• мониторинг датчика прерывания луча";
inline constexpr int kAboutRuleLength = 53;
inline constexpr const char* kAboutDeveloperLine = "Разработчик:  Вирелан";
}  // namespace window_text
