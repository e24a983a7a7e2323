#pragma once

// The shell's pictures (program icon, splash picture) live in a resource file compiled into
// a static library; this makes sure they are registered before first use.

void initShellResources();
