#pragma once

#include <QString>

#include <memory>

namespace testenv {

// Answers the next modal message box (within timeoutMs) by pressing its
// default button, and keeps its text, its width and when it was seen.
class MessageBoxAnswer
{
public:
    explicit MessageBoxAnswer(int timeoutMs = 20000);
    bool seen() const { return !seenBox->text.isEmpty(); }
    QString shownText() const { return seenBox->text; }
    int shownWidth() const { return seenBox->width; }
    // Milliseconds from this object's creation to the box (looked for every 20 ms).
    qint64 shownAfterMs() const { return seenBox->afterMs; }

private:
    struct Seen
    {
        QString text;
        int width = 0;
        qint64 afterMs = -1;
    };
    std::shared_ptr<Seen> seenBox = std::make_shared<Seen>();
};

} // namespace testenv
