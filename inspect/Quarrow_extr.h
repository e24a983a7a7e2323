#pragma once

// The extra-data window: dumps the class or window extra bytes of one window as text and
// as hexadecimal words.

#include "win16/win16.h"

#include <QWidget>

#include <string>

class TWnd_Extra : public QWidget {
    Q_OBJECT

public:
    explicit TWnd_Extra(QWidget* parent = nullptr);
    ~TWnd_Extra() override;

    // Fills the window once, right after its creation. extraType "Class" (exactly) dumps
    // the class extra bytes, anything else the window extra bytes.
    void InitExtra(const std::string& entryText, const std::string& className,
                   win16::HWND handle, const std::string& extraType);
};
