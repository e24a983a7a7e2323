#include "shell/Quarrow_abt.h"

// Placeholder until the About box is built.
TQuarrow_About::TQuarrow_About(QWidget* parent) : QWidget(parent) {}
TQuarrow_About::~TQuarrow_About() = default;
