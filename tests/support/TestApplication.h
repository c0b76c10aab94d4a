#pragma once

namespace tsy::test
{

// Names the test application so that its data and settings land in the
// isolated folders.
void nameTestApplication(const char *name);

} // namespace tsy::test
