#include "fileops/FileOpsCommon.h"

#include "app/QuitRequests.h"

namespace fileops
{
Answer askAfterFailure (const juce::String& message)
{
    // Once the program is ending no box opens; the run stops as if the user had cancelled.
    if (isQuitRequested())
        return Answer::cancelInstallation;

    auto result = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "An error has occurred",
                                                         message, "Retry", "Ignore", "Cancel Installation",
                                                         nullptr, nullptr);
    if (result == 1)
        return Answer::retry;

    if (result == 2)
        return Answer::ignore;

    return Answer::cancelInstallation;
}

bool retryAfterFailure (const std::function<juce::String()>& operation)
{
    for (;;)
    {
        auto failure = operation();

        if (failure.isEmpty())
            return true;

        auto answer = askAfterFailure (failure);

        if (answer != Answer::retry)
            return answer == Answer::ignore;
    }
}

void showInternalError (int number)
{
    if (isQuitRequested())
        return;

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error",
                                       "Please contact support: Error Number: " + juce::String (number), "OK");
}

void showInternalError (int number, const juce::String& detail)
{
    if (isQuitRequested())
        return;

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error",
                                       "Please contact support: Error Number: " + juce::String (number) + "\n" + detail,
                                       "OK");
}

void showError (const juce::String& message)
{
    if (isQuitRequested())
        return;

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Error", message, "OK");
}

bool replaceThroughTemporaryFile (const juce::File& target, const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return target.deleteFile();

    // juce::File::replaceWithData, without its debug assertion when the temporary file cannot be written.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    return temporary.getFile().appendData (data.getData(), data.getSize())
           && temporary.overwriteTargetFileWithTemporary();
}

namespace
{
    std::function<bool (const juce::String&)>& entryOpenFailure()
    {
        static std::function<bool (const juce::String&)> shouldFail;
        return shouldFail;
    }
}

void setEntryOpenFailureForTests (std::function<bool (const juce::String&)> shouldFail)
{
    entryOpenFailure() = std::move (shouldFail);
}

bool entryOpenFailsForTests (const juce::String& entryName)
{
    auto& shouldFail = entryOpenFailure();
    return shouldFail != nullptr && shouldFail (entryName);
}
} // namespace fileops
