/*
 * Runs file operations that the user may retry, ignore or cancel, shows the error boxes, and
 * writes files through a temporary one beside the target. A failure text goes from the operation
 * through the retry loop into the question, whose answer decides whether the loop goes on. Once a
 * quit is requested no box opens here, and a pending question counts as cancelled. Temporary names
 * are built and recognised from the same extension and digit count, so both sides must change
 * together.
 */
#include "fileops/FileOpsCommon.h"

#include "app/QuitRequests.h"
#include "fileops/ProgramsHoldingFiles.h"

namespace fileops
{
Answer askAfterFailure (const juce::String& message)
{
    // Once the program is ending no box opens; the run stops as if the user had cancelled.
    if (isQuitRequested())
        return Answer::cancelInstallation;

    // Asked anew at every failure: after a Retry the programs may be others.
    auto result = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "An error has occurred",
                                                         addProgramsHoldingSubject (message), "Retry", "Ignore",
                                                         "Cancel Installation", nullptr, nullptr);
    // With no callback the box is modal and returns the button's number: 1 for the first, 2 for
    // the second.
    if (result == 1)
        return Answer::retry;

    if (result == 2)
        return Answer::ignore;

    // 0 comes from the third button and from dismissing the box, so closing it cancels as well.
    return Answer::cancelInstallation;
}

bool retryAfterFailure (const std::function<juce::String()>& operation)
{
    // The operation runs at least once and again after each Retry, so it must be repeatable from
    // the start.
    for (;;)
    {
        auto failure = operation();

        if (failure.isEmpty())
            return true;

        auto answer = askAfterFailure (failure);

        // Ignore returns true just as success does: the caller goes on and cannot tell that the
        // operation failed.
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
    // Deleting a target that does not exist counts as success too, so empty data is no error for a
    // new file.
    if (data.isEmpty())
        return target.deleteFile();

    // juce::File::replaceWithData, without its debug assertion when the temporary file cannot be written.
    juce::TemporaryFile temporary (target, getTemporaryFileFor (target));

    // The name was unused, so appending writes the whole content. The move runs only if the append
    // succeeded; otherwise the target stays as it was and the TemporaryFile's destructor deletes
    // what was written.
    return temporary.getFile().appendData (data.getData(), data.getSize())
           && temporary.overwriteTargetFileWithTemporary();
}

namespace
{
    const juce::String temporaryExtension (".tmp");
    // A 32-bit number has at most 8 hex digits. With two dots and the extension this makes 14
    // extra characters, the value of temporaryNameExtraLength in the header.
    constexpr int temporaryNumberLength = 8;

    bool isLowerCaseHex (const juce::String& text, int minLength, int maxLength)
    {
        return text.length() >= minLength && text.length() <= maxLength && text.containsOnly ("0123456789abcdef");
    }
}

juce::File getTemporaryFileFor (const juce::File& target)
{
    static juce::Random random;

    // No hidden attribute on Windows: the file is moved over the target, which would keep it.
    for (;;)
    {
        // Padding keeps the width fixed, 1a2b becoming 00001a2b, which getTargetOfTemporaryName
        // relies on to find where the number starts.
        auto number = juce::String::toHexString (random.nextInt()).paddedLeft ('0', temporaryNumberLength);
        auto temporary = target.getSiblingFile ("." + target.getFileName() + "." + number + temporaryExtension);

        if (! temporary.exists())
            return temporary;
    }
}

juce::String getTargetOfTemporaryName (const juce::String& fileName)
{
    // ".Brivance.dll.1a2b3c4d.tmp" has 26 characters, so the number starts at 26 - 4 - 8 = 14, the
    // dot before it is at 13, and characters 1 to 12 are the target's name.
    auto numberStart = fileName.length() - temporaryExtension.length() - temporaryNumberLength;

    // At least 3 characters must precede the number: a dot, one character of a name and another
    // dot. Tested first, this also keeps the index below from going negative.
    if (numberStart < 3 || ! fileName.startsWithChar ('.') || ! fileName.endsWith (temporaryExtension)
        || fileName[numberStart - 1] != '.'
        || ! isLowerCaseHex (fileName.substring (numberStart, numberStart + temporaryNumberLength),
                             temporaryNumberLength, temporaryNumberLength))
        return {};

    return fileName.substring (1, numberStart - 1);
}

bool isLeftoverOf (const juce::String& fileName, const juce::String& targetName)
{
    // A name that is no temporary one gives an empty text below, which would equal an empty target
    // name and make any file count as a leftover.
    if (targetName.isEmpty())
        return false;

    if (getTargetOfTemporaryName (fileName) == targetName)
        return true;

    // juce::TemporaryFile's hidden name: "." + the name without its extension + "_temp" + up to 8 hex digits
    // + the extension.
    auto extensionStart = targetName.lastIndexOfChar ('.');
    // A dot at the very start begins no extension, so such a name is all stem.
    auto stem = extensionStart > 0 ? targetName.substring (0, extensionStart) : targetName;
    auto extension = extensionStart > 0 ? targetName.substring (extensionStart) : juce::String();
    auto start = "." + stem + "_temp";

    // For "Brivance.dll" the digits of ".Brivance_temp1a2b3c4d.dll" run from 14 to 22. At least
    // one is required, so ".Brivance_temp.dll" does not match.
    return fileName.startsWith (start) && fileName.endsWith (extension)
        && isLowerCaseHex (fileName.substring (start.length(), fileName.length() - extension.length()), 1,
                           temporaryNumberLength);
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
    // Calling an empty std::function throws, so the null test must come first.
    return shouldFail != nullptr && shouldFail (entryName);
}
} // namespace fileops
