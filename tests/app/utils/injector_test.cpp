/*
 * Checks the Injector, a registry of shared singletons keyed by type. The registry is global, so
 * each test clears it before and after running to keep registrations from leaking between tests.
 */
#include <gtest/gtest.h>

#include "utils/injector.h"

namespace {

// A polymorphic base, so a SpecialService can be registered as a Service.
struct Service {
    virtual ~Service() = default;
    int id = 0;
};
struct SpecialService : Service {};

class InjectorTest : public ::testing::Test {
protected:
    void SetUp() override { quenmar::Injector::reset(); }
    void TearDown() override { quenmar::Injector::reset(); }
};

TEST_F(InjectorTest, GetReturnsTheRegisteredInstanceEveryTime) {
    auto service = std::make_shared<Service>();
    quenmar::Injector::addSingleton<Service>(service);
    EXPECT_EQ(&quenmar::Injector::get<Service>(), service.get());
    EXPECT_EQ(&quenmar::Injector::get<Service>(), service.get());
}

TEST_F(InjectorTest, ASecondRegistrationReplacesTheFirst) {
    auto first = std::make_shared<Service>();
    auto second = std::make_shared<Service>();
    quenmar::Injector::addSingleton<Service>(first);
    quenmar::Injector::addSingleton<Service>(second);
    EXPECT_EQ(&quenmar::Injector::get<Service>(), second.get());
    // A count of one shows the second registration replaced the first instead of being added
    // beside it.
    EXPECT_EQ(quenmar::Injector::size(), 1u);
}

TEST_F(InjectorTest, LookupIsByTheDeclaredTypeOnly) {
    EXPECT_THROW(quenmar::Injector::get<Service>(), toolkit::Error);
    quenmar::Injector::addSingleton<Service>(std::make_shared<SpecialService>());
    EXPECT_NO_THROW(quenmar::Injector::get<Service>());
    // An object registered under Service is not found under its own derived type. An unregistered
    // type raises toolkit::Error.
    EXPECT_THROW(quenmar::Injector::get<SpecialService>(), toolkit::Error);
}

}  // namespace
