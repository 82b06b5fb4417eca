// The device table: slots, their lookup by address and by list row, the
// players byte of the game details, joins and goodbyes.
#include "CommsTestSupport.h"

#include "Multiplayer/UDPPacket.h"

#include <gtest/gtest.h>

namespace {

using namespace mptest;

SSocketAddress address(int n) {
    return SSocketAddress{0x0A000000u + static_cast<quarn::u32>(n), static_cast<quarn::u16>(40000 + n)};
}

class CommsDeviceTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        comms.reset(new Comms(services, clock));
        services.comms = comms.get();
        std::unique_ptr<CScriptedSocket> owned(new CScriptedSocket);
        // The raw pointer is taken before the move, since the socket then belongs to Comms; it is
        // usable only while comms lives.
        socket = owned.get();
        comms->AttachSocket(std::move(owned), Comms::CONNECTION_LOCAL_WIFI, true);
        comms->EnterGame();
    }

    // Builds the datagram a client joins with: 13 header bytes and 34 of payload, which are 1 for
    // the type, 4 for the game key, 9 for the game details and 20 for the name.
    Bytes deviceDetails(const char* name, quarn::u8 level) {
        UDPPacket packet(13 + 34);
        packet.addByte(mp::MP_MESSAGE_DEVICE_DETAILS);
        packet.addInt(static_cast<quarn::s32>(mp::GAME_KEY));
        const quarn::u8 details[9] = {level, 4, 0, 1, 2, 0, 1, 0, 0};
        packet.addBytes(details, 9);
        char padded[20] = {};
        // A name of exactly 20 characters fills the field without a terminator; a shorter one is
        // padded with zeros.
        for (int i = 0; i < 20 && name[i]; ++i)
            padded[i] = name[i];
        packet.addBytes(padded, 20);
        packet.packMessage();
        return Bytes(packet.getMessageBody(), packet.getMessageBody() + packet.getMessageLen());
    }

    // The clock and the services stand before comms so that they outlive it: Comms takes both by
    // reference, and members are destroyed in reverse order.
    CFakeClock clock;
    CRecordingServices services;
    std::unique_ptr<Comms> comms;
    CScriptedSocket* socket = nullptr;
};

TEST_F(CommsDeviceTableTest, SlotsAreFoundByAddressAndByRow) {
    EXPECT_EQ(0, comms->AddDevice(peerRecord(address(0), "host")));
    EXPECT_EQ(1, comms->AddDevice(peerRecord(address(1))));
    EXPECT_EQ(2, comms->AddDevice(peerRecord(address(2))));
    EXPECT_EQ(3, comms->AddDevice(peerRecord(address(3))));
    comms->Connected(1);
    comms->Connected(3);
    comms->RemoveDevice(2);

    EXPECT_EQ(3, comms->GetDevicesNo());
    EXPECT_EQ(2, comms->GetConnectedDevicesNo());
    EXPECT_EQ(2, comms->GetFreeDeviceSlot());
    // Rows skip the hole at slot 2: rows 0, 1 and 2 are slots 0, 1 and 3, so there is no row 3.
    EXPECT_EQ(3, comms->GetDeviceIdxFromMenu(2));
    EXPECT_EQ(-1, comms->GetDeviceIdxFromMenu(3));
    EXPECT_EQ(3, comms->GetPeerIndexFromAddress(address(3)));
    EXPECT_EQ(-1, comms->GetPeerIndexFromAddress(address(2)));
    EXPECT_EQ(-1, comms->GetPeerIndexFromAddress(SSocketAddress{address(3).address, 1}));
    EXPECT_FALSE(comms->IsDeviceConnected(32));
    EXPECT_FALSE(comms->IsDeviceKnown(-1));

    comms->SetDeviceReconnecting(3);
    EXPECT_TRUE(comms->IsDeviceOnReconnect(3));
    // Slot 3 leaves the connected count but still remains, next to slot 1; the host's slot 0 is
    // only known and is in neither count.
    EXPECT_EQ(2, comms->GetDevicesRemainingNo());
    EXPECT_EQ(1, comms->GetConnectedDevicesNo());

    // With three slots in use this adds exactly as many devices as are free, the hole included, so
    // the next one gets -1.
    for (int i = comms->GetDevicesNo(); i < mp::DEVICE_SLOTS; ++i)
        comms->AddDevice(peerRecord(address(10 + i)));
    EXPECT_EQ(-1, comms->AddDevice(peerRecord(address(99))));
    comms->ClearDevicesList();
    EXPECT_EQ(0, comms->GetDevicesNo());
}

TEST_F(CommsDeviceTableTest, RemovalResetsTheSlotButKeepsItsRoundTripTime) {
    comms->AddDevice(peerRecord(address(0), "host"));
    const int slot = comms->AddDevice(peerRecord(address(1)));
    comms->Connected(slot);
    comms->InitRtt(slot, 250);
    Bytes bytes = datagram({mp::MP_MESSAGE_KICK});
    comms->PutMessageInQueue(bytes.data(), static_cast<quarn::s32>(bytes.size()), slot, true, false);
    EXPECT_EQ(1, comms->GetSentQueueLength(slot));
    // Byte 2 counts the host as well: one connected client makes 2, and its removal brings back 1.
    EXPECT_EQ(2, comms->GetGameDetails()[2]);

    comms->RemoveDevice(slot);
    EXPECT_EQ(0, comms->GetSentQueueLength(slot));
    EXPECT_EQ(250, comms->GetRtt(slot));
    EXPECT_EQ(1, comms->GetGameDetails()[2]);
    EXPECT_EQ(nullptr, comms->GetDeviceDetails(slot));

    // Numbers start again from 0 for the next device in the slot.
    comms->Connected(comms->AddDevice(peerRecord(address(1))));
    // Sent to the old slot number, so the check relies on AddDevice handing the freed slot 1 out
    // again.
    comms->PutMessageInQueue(bytes.data(), static_cast<quarn::s32>(bytes.size()), slot, true, false);
    EXPECT_EQ(0u, headerOf(socket->sent.back().bytes).sequence);
}

TEST_F(CommsDeviceTableTest, SendsReachConnectedSlotsAndKnownOnesOnRequest) {
    comms->AddDevice(peerRecord(address(0), "host"));
    comms->Connected(comms->AddDevice(peerRecord(address(1))));
    comms->AddDevice(peerRecord(address(2)));
    Bytes bytes = datagram({mp::MP_MESSAGE_REQCLOCK, 0});
    const quarn::s32 length = static_cast<quarn::s32>(bytes.size());

    EXPECT_EQ(Comms::SEND_OK, comms->PutMessageInQueue(bytes.data(), length, mp::ALL_DEVICES, false, false));
    ASSERT_EQ(1u, socket->sent.size());
    EXPECT_EQ(address(1), socket->sent[0].peer);
    // Known slots too, never the host's own slot 0.
    EXPECT_EQ(Comms::SEND_OK, comms->PutMessageInQueue(bytes.data(), length, mp::ALL_DEVICES, false, true));
    // One datagram from the first send and two from this one, to slots 1 and 2: the last argument
    // adds slots that are known but not connected.
    ASSERT_EQ(3u, socket->sent.size());
    EXPECT_EQ(address(2), socket->sent[2].peer);
    EXPECT_EQ(Comms::SEND_UNREACHABLE, comms->PutMessageInQueue(bytes.data(), length, 2, false, false));
    EXPECT_EQ(Comms::SEND_UNREACHABLE, comms->PutMessageInQueue(bytes.data(), length, 0, false, true));
    EXPECT_EQ(Comms::SEND_UNREACHABLE, comms->PutMessageInQueue(bytes.data(), length, 40, false, true));
    // Twelve bytes cannot hold the 13-byte header, so the send is turned down although slot 1 is
    // connected.
    EXPECT_EQ(Comms::SEND_UNREACHABLE, comms->PutMessageInQueue(bytes.data(), 12, 1, false, false));
}

TEST_F(CommsDeviceTableTest, JoinsUntilTheRoomIsFullAndGoodbyesFreeKnownSlots) {
    // The limit includes the host, which leaves room for one client.
    services.maxPlayers = 2;
    comms->AddDevice(peerRecord(address(0), "host"));
    const int first = comms->AddDevice(peerRecord(address(1)));
    const int second = comms->AddDevice(peerRecord(address(2)));

    socket->inbox.push_back(SDatagram{address(1), deviceDetails("Ann's tablet", 7)});
    ASSERT_TRUE(comms->update());
    ASSERT_TRUE(comms->IsDeviceConnected(first));
    EXPECT_STREQ("Ann's tablet", comms->GetDeviceDetails(first)->name);
    EXPECT_EQ(7, comms->GetDeviceDetails(first)->gameDetails[0]);
    EXPECT_EQ(2, comms->GetGameDetails()[2]);

    // A second client in a two-player room is refused; the first may send its details again.
    socket->inbox.push_back(SDatagram{address(2), deviceDetails("Bo", 7)});
    // A refused join makes update() return false, yet the answer has gone out in the same call.
    EXPECT_FALSE(comms->update());
    EXPECT_FALSE(comms->IsDeviceConnected(second));
    ASSERT_FALSE(socket->sent.empty());
    EXPECT_EQ(address(2), socket->sent.back().peer);
    EXPECT_EQ(mp::MP_MESSAGE_SERVER_FULL, socket->sent.back().bytes[13]);
    socket->inbox.push_back(SDatagram{address(1), deviceDetails("Ann's tablet", 7)});
    EXPECT_TRUE(comms->update());

    // Goodbye from a slot still only known: the transport forgets it.
    socket->inbox.push_back(SDatagram{address(2), datagram({mp::MP_MESSAGE_QUIT})});
    EXPECT_TRUE(comms->update());
    EXPECT_FALSE(comms->IsDeviceKnown(second));
    // From a connected one it is the session manager's to handle.
    socket->inbox.push_back(SDatagram{address(1), datagram({mp::MP_MESSAGE_QUIT})});
    EXPECT_TRUE(comms->update());
    EXPECT_TRUE(comms->IsDeviceConnected(first));
    EXPECT_EQ(1, [&] { quarn::s32 l; int d; return comms->RecvData(l, d) ? d : -1; }());
}

// A join makes the slot's later goodbye a game message: with no room left
// in the ring the datagram is refused and its number stays unacknowledged.
TEST_F(CommsDeviceTableTest, JoinThenGoodbyeInAFullRingIsNotAcknowledged) {
    comms->AddDevice(peerRecord(address(0), "host"));
    const int talker = comms->AddDevice(peerRecord(address(1)));
    comms->Connected(talker);
    const int joiner = comms->AddDevice(peerRecord(address(2)));
    // One update() takes in all 255 messages and nothing reads them, which leaves the ring full.
    for (int i = 0; i < 255; ++i)
        socket->inbox.push_back(SDatagram{address(1), datagram({mp::MP_MESSAGE_FINISHEDLOADING})});
    ASSERT_TRUE(comms->update());
    ASSERT_TRUE(comms->QueueIsFull());

    SDatagramHeader reliable;
    reliable.reliable = true;
    Bytes joinAndLeave = deviceDetails("Cy", 7);
    joinAndLeave.push_back(mp::MP_MESSAGE_QUIT);
    // Writes over the packed header, because the test needs a reliable datagram, one whose number
    // would be acknowledged.
    reliable.write(joinAndLeave.data());
    socket->inbox.push_back(SDatagram{address(2), joinAndLeave});
    EXPECT_FALSE(comms->update());

    // Outgoing headers carry the acknowledgements, so a probe to the joiner makes them visible.
    // The last argument lets it out whether the slot is connected or only known.
    Bytes probe = datagram({mp::MP_MESSAGE_REQCLOCK, 0});
    comms->PutMessageInQueue(probe.data(), static_cast<quarn::s32>(probe.size()), joiner, false, true);
    ASSERT_EQ(address(2), socket->sent.back().peer);
    EXPECT_EQ(0u, headerOf(socket->sent.back().bytes).mask);
}

TEST_F(CommsDeviceTableTest, NamesAndConnectionType) {
    services.profileName = "a-rather-long-login-name";
    // The 20-byte field holds 20 characters; the terminator stands behind it.
    EXPECT_STREQ("a-rather-long-login-", comms->GetLocalDeviceName());
    comms->SetLocalDeviceName("Tablet");
    EXPECT_STREQ("Tablet", comms->GetLocalDeviceName());

    // No socket was attached to this one, so it has no connection type to answer from.
    Comms unset(services, clock);
    EXPECT_FALSE(unset.IsLocal());
    EXPECT_EQ(Comms::ERR_CONNECTION_TYPE, unset.GetLastErr());
    EXPECT_TRUE(comms->IsLocal());
}

} // namespace
