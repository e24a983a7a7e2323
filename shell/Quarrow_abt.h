#pragma once

// The About box: names the program and its version. Each press of About makes a new one;
// OK hides it, and it is destroyed with every other window when the program ends.

#include <QWidget>

class TQuarrow_About : public QWidget {
    Q_OBJECT

public:
    explicit TQuarrow_About(QWidget* parent = nullptr);
    ~TQuarrow_About() override;
};
