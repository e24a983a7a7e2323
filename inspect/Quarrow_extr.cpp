#include "inspect/Quarrow_extr.h"

// Placeholder until the extra-data window is built.
TWnd_Extra::TWnd_Extra(QWidget* parent) : QWidget(parent) {}
TWnd_Extra::~TWnd_Extra() = default;
void TWnd_Extra::InitExtra(const std::string&, const std::string&, win16::HWND,
                           const std::string&) {}
