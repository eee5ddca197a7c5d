/*
 * Keeps one user, one password and a flat map of documents in memory. Each backend operation
 * except currentUser() and userChanges() passes through step() first, which records its name and
 * may throw before any state is touched. Signing in or out changes user but emits nothing on
 * changes, so a test pushes that itself. The profile store is separate: deleting the user leaves
 * its documents alone.
 */
#pragma once

// In-memory stand-ins for the e-mail and password service and its profile
// store behind the fallback gateway.

#include "state/online/firebase_auth_gateway.h"

#include <QMap>

namespace tavrin::test {

class FakeFirebaseAuth final : public state::FirebaseAuthBackend {
public:
    std::optional<state::FirebaseUser> user;
    // Stays in force until the test empties it, and wins over the password check because step()
    // runs first.
    QString failWith; // an error code every call throws when set
    QString password = QStringLiteral("secret-pw");
    QStringList calls;
    StreamController<std::optional<state::FirebaseUser>> changes;

    std::optional<state::FirebaseUser> currentUser() const override { return user; }
    Stream<std::optional<state::FirebaseUser>> userChanges() override { return changes.stream(); }
    Task<std::optional<state::FirebaseUser>> signIn(QString email, QString pw) override
    {
        step("signIn");
        if (pw != password)
            throw state::FirebaseError(QStringLiteral("wrong-password"));
        user = state::FirebaseUser{QStringLiteral("uid-1"), email, {}, true, {QStringLiteral("password")}};
        co_return std::optional<state::FirebaseUser>(user); // a copy: the promise moves from it
    }
    // The password argument is ignored: a later signIn() still compares with the password field,
    // which only setPassword() or the test changes.
    Task<std::optional<state::FirebaseUser>> createUser(QString email, QString) override
    {
        step("createUser");
        user = state::FirebaseUser{QStringLiteral("uid-new"), email, {}, false, {QStringLiteral("password")}};
        co_return std::optional<state::FirebaseUser>(user); // a copy: the promise moves from it
    }
    Task<std::pair<std::optional<state::FirebaseUser>, bool>> signInWithGoogle(QString, std::optional<QString>) override
    {
        step("google");
        // Answers whatever user the test has put in place, or an empty optional when there is
        // none; the flag is always false.
        co_return std::pair(std::optional<state::FirebaseUser>(user), false);
    }
    Task<void> sendVerification() override { step("sendVerification"); co_return; }
    Task<std::optional<state::FirebaseUser>> reload() override
    {
        step("reload");
        co_return std::optional<state::FirebaseUser>(user);
    }
    Task<void> setDisplayName(std::optional<QString> name) override
    {
        step("setDisplayName");
        // Needs a user in place, because the optional is dereferenced directly.
        user->displayName = name;
        co_return;
    }
    Task<void> reauthenticate(QString, QString pw) override
    {
        step("reauthenticate");
        if (pw != password)
            throw state::FirebaseError(QStringLiteral("wrong-password"));
        co_return;
    }
    Task<void> setPassword(QString pw) override { step("setPassword"); password = pw; co_return; }
    Task<void> sendPasswordReset(QString) override { step("sendPasswordReset"); co_return; }
    Task<void> deleteUser() override { step("deleteUser"); user.reset(); co_return; }
    Task<void> signOut() override { step("signOut"); user.reset(); co_return; }

private:
    void step(const char* name)
    {
        // Recorded before the throw, so calls also lists the attempts that failed.
        calls << QString::fromLatin1(name);
        if (!failWith.isEmpty())
            throw state::FirebaseError(failWith);
    }
};

class FakeProfileStore final : public state::FirebaseProfileStore {
public:
    // The sorted order matters: list() relies on paths with a common prefix lying next to each
    // other.
    QMap<QString, QHash<QString, QString>> docs; // path → text fields
    QList<int> batches;                           // sizes of the deleted batches
    int emptyLists = 0;

    Task<std::optional<QHash<QString, QString>>> read(QString path) override
    {
        if (!docs.contains(path))
            co_return std::nullopt;
        co_return docs.value(path);
    }
    Task<void> writeNewProfile(QString path, QString email) override
    {
        docs[path][QStringLiteral("email")] = email;
        docs[path][QStringLiteral("createdAt")] = QStringLiteral("server-time");
        co_return;
    }
    Task<QStringList> list(QString collection, int limit) override
    {
        QStringList out;
        const QString prefix = collection + u'/';
        // Starts at the first key under the prefix and stops at the first one outside it. Deeper
        // paths are skipped and don't count towards the limit: with "a/b/1", "a/b/1/c/2" and
        // "a/b/3", listing "a/b" gives the first and the last.
        for (auto it = docs.lowerBound(prefix); it != docs.end() && it.key().startsWith(prefix) && out.size() < limit; ++it)
            if (!it.key().mid(prefix.size()).contains(u'/'))
                out << it.key();
        emptyLists += out.isEmpty();
        co_return out;
    }
    Task<void> deleteBatch(QStringList paths) override
    {
        // Counts the paths asked for, including those that have no document.
        batches << int(paths.size());
        for (const QString& p : paths)
            docs.remove(p);
        co_return;
    }
    Task<void> remove(QString path) override
    {
        docs.remove(path);
        co_return;
    }
};

} // namespace tavrin::test
