#pragma once

#include <QString>
#include <functional>

// The signed-in user's data folder: the application folder, then the user's
// id. Without a data root or a signed-in user there is no such folder: the
// answer is empty (and logged), never a path at the file-system root.
class PathHelper {
public:
    using UserIdProvider = std::function<QString()>;

    static PathHelper& instance();
    QString getHomePath() const;

    // Where the signed-in user's id comes from. The default reads "userId"
    // from the key-value store; nullptr restores it.
    static void setUserIdProvider(UserIdProvider provider);

private:
    PathHelper() = default;
};
