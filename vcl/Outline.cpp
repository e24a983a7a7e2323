#include "vcl/Outline.h"

// Placeholder until the outline model is built.
