# Net::UPnP's media server client on the peers' side: the player's device
# from its description (discovery is the other clients' part), then the
# top categories of its ContentDirectory. Prints "top TITLE" lines.
use strict;
use warnings;
use Net::UPnP::HTTP;
use Net::UPnP::Device;
use Net::UPnP::AV::MediaServer;

my $location = 'http://10.99.0.1:49559/dmr/description.xml';
my $res = Net::UPnP::HTTP->new()->post('10.99.0.1', 49559, 'GET', '/dmr/description.xml', '', '');
die 'no description: ' . ($res ? $res->getstatus() . "\n" . $res->getheader() : 'no answer') . "\n"
    unless $res && $res->getstatuscode() == 200;
my $dev = Net::UPnP::Device->new();
$dev->setssdp("HTTP/1.1 200 OK\r\nLOCATION: $location\r\n\r\n");
$dev->setdescription($res->getcontent());
my $server = Net::UPnP::AV::MediaServer->new();
$server->setdevice($dev);
for my $content ($server->getcontentlist(ObjectID => 0)) {
    print 'top ', $content->gettitle(), "\n";
}
