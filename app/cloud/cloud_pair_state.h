#pragma once

namespace quenmar {

// Where pairing a device with a cloud account stands.
enum class CloudPairState { notPaired, pairing, pairFinished, pairFailed };

}  // namespace quenmar
