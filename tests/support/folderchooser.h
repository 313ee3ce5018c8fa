#pragma once

#include <QString>

#include <memory>

namespace testenv {

// Answers the next folder chooser (a modal QFileDialog, looked for within 5 s
// of the event loop's next turn) as a user does: types the folder into its name
// field and accepts it; an empty folder cancels it. The flag turns true once
// the chooser was answered.
std::shared_ptr<bool> answerNextFolderChooser(const QString &folder);

} // namespace testenv
