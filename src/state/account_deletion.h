#pragma once

// Deleting the online account in a fixed order, so that a failure either
// deletes nothing or says plainly that part of the account is gone.

#include "state/auth_gateway.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

// The web API client, as far as account deletion needs it.
class TavrinApi {
public:
    virtual ~TavrinApi() = default;
    // Whether this is the real client (the absent one never sends).
    virtual bool isReal() const = 0;
    // DELETE "/v1/account": true only when the service removed the data.
    virtual Task<bool> forgetAccount() = 0;
};

// The web API client without a service.
class AbsentTavrinApi final : public TavrinApi {
public:
    bool isReal() const override { return false; }
    Task<bool> forgetAccount() override { co_return false; }
};

enum class DeletionStop { identity, server, account };

struct AccountDeletionResult {
    std::optional<DeletionStop> stop;
    std::optional<AuthFailure> failure;

    bool succeeded() const { return !stop; }
    QString message() const;
};

struct AccountDeletion {
    static Task<AccountDeletionResult> run(std::function<Task<void>()> afterDeletion, std::shared_ptr<TavrinApi> api,
                                           std::shared_ptr<AuthGateway> gateway,
                                           std::function<Task<void>()> beforeDeletion, QString secret);
};

} // namespace tavrin::state
