#include "Gameplay/Core/Components/CComponentFactory.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Elements as the level makes them: a game object whose pool component
// (made by the component factory) knows its pool.
class CountingFactory : public IPoolElementsFactory {
public:
    CGameObject* CreatePoolElement(CPool* pool) override {
        CGameObject* object = new CGameObject();
        IComponent* component = CComponentFactory::CreateComponent(ECT_POOL, object, nullptr);
        static_cast<CPoolComponent*>(component)->SetPool(pool);
        object->AddComponent(component);
        ++made;
        return object;
    }
    int made = 0;
};

CPoolComponent& pooled(CGameObject* object) {
    return *static_cast<CPoolComponent*>(object->GetComponent(ECT_POOL));
}

} // namespace

// Each object is out once until it comes back; giving back one that is not
// out (twice, or never taken) changes nothing and says so.
TEST(Pool, HandsEachObjectOutOnceAndRefusesADoubleRelease) {
    CountingFactory factory;
    CPool pool(&factory, 4);
    pool.Init(2);
    EXPECT_EQ(2, factory.made);
    std::set<CGameObject*> out;
    for (int i = 0; i < 3; ++i)
        out.insert(pool.GetElement());
    EXPECT_EQ(3u, out.size());
    EXPECT_EQ(3, factory.made); // grown by one when all were out
    EXPECT_EQ(3u, pool.GetUsed());
    for (CGameObject* object : out)
        EXPECT_TRUE(pooled(object).IsValid());

    CGameObject* first = *out.begin();
    EXPECT_TRUE(pool.FreeElement(first));
    EXPECT_FALSE(pooled(first).IsValid());
    CGameLogCapture log;
    EXPECT_FALSE(pool.FreeElement(first));
    CGameObject stranger;
    EXPECT_FALSE(pool.FreeElement(&stranger));
    EXPECT_TRUE(log.contains("Pool 4: an object that is not handed out was given back; refused", quarn::ELL_WARNING));
    EXPECT_EQ(2u, pool.GetUsed());
    // The one given back is the next out, and nothing new is made.
    EXPECT_EQ(first, pool.GetElement());
    EXPECT_EQ(3, factory.made);

    pool.Clear();
    EXPECT_EQ(0u, pool.GetUsed());
    for (CGameObject* object : out)
        EXPECT_FALSE(pooled(object).IsValid());
    pool.Resize(1);
    EXPECT_EQ(1u, pool.GetCapacity());
}

// A limit of N still allows one more while N are out.
TEST(Pool, ALimitStopsHandingOutPastIt) {
    CountingFactory factory;
    CPool pool(&factory, 0);
    pool.SetLimit(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, pool.GetElement()) << i;
    EXPECT_EQ(nullptr, pool.GetElement());
    EXPECT_EQ(3u, pool.GetUsed());
}

// An object with a lifetime gives itself back from the pool's update once
// the lifetime has run out; one without stays out.
TEST(Pool, ObjectsWithALifetimeComeBackByThemselves) {
    CountingFactory factory;
    CPool pool(&factory, 1);
    CGameObject* timed = pool.GetElement();
    CGameObject* kept = pool.GetElement();
    pooled(timed).Init(100);
    pool.Update(60);
    EXPECT_EQ(2u, pool.GetUsed());
    pool.Update(60);
    EXPECT_EQ(1u, pool.GetUsed());
    EXPECT_FALSE(pooled(timed).IsValid());
    EXPECT_EQ(0, pooled(timed).GetLifetime());
    EXPECT_TRUE(pooled(kept).IsValid());
    EXPECT_EQ(kept, pool.At(0));

    CGameObject loose;
    CPoolComponent* alone = new CPoolComponent(&loose);
    loose.AddComponent(alone);
    CGameLogCapture log;
    alone->ReqInvalidate();
    EXPECT_TRUE(log.contains("has no pool", quarn::ELL_WARNING));
}
