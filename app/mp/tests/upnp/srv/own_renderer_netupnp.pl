# Net::UPnP's control point on the peers' side: it finds the player's own
# renderer by its M-SEARCH and drives it as a MediaRenderer, with pause,
# seek and volume through `postcontrol`. ARGV[0] the URL of a FLAC to play.
# Prints "key value" lines.
use strict;
use warnings;
use Time::HiRes qw(sleep time);
use Net::UPnP::ControlPoint;
use Net::UPnP::AV::MediaRenderer;

my ($track) = @ARGV;
my $AVT = 'urn:schemas-upnp-org:service:AVTransport:1';
my $RCS = 'urn:schemas-upnp-org:service:RenderingControl:1';
my $cp = Net::UPnP::ControlPoint->new();
my ($dev) = grep { $_->getlocation() =~ m{^http://10\.99\.0\.1:49559/dmr/} }
    $cp->search(st => 'urn:schemas-upnp-org:device:MediaRenderer:1', mx => 1);
if (!$dev) {
    print "found none\n";
    exit 0;
}
print 'found ', $dev->getdevicetype(), "\n";
my $avt = $dev->getservicebyname($AVT);
my $rcs = $dev->getservicebyname($RCS);

sub answer {
    my ($service, $action, %args) = @_;
    my $res = $service->postcontrol($action, { InstanceID => 0, %args });
    return ($res->getstatuscode(), $res->getargumentlist() || {});
}

sub state {
    my ($code, $out) = answer($avt, 'GetTransportInfo');
    return $out->{CurrentTransportState} // '?';
}

sub wait_for {
    my ($want, $seconds) = @_;
    my $end = time() + $seconds;
    my $now = state();
    while ($now ne $want && time() < $end) {
        sleep(0.1);
        $now = state();
    }
    return $now;
}

my $renderer = Net::UPnP::AV::MediaRenderer->new();
$renderer->setdevice($dev);
$renderer->setAVTransportURI(CurrentURI => $track);
$renderer->play();
print 'played ', wait_for('PLAYING', 15), "\n";
my ($code) = answer($avt, 'Pause');
print "pause $code ", wait_for('PAUSED_PLAYBACK', 10), "\n";
($code) = answer($avt, 'Seek', Unit => 'REL_TIME', Target => '0:00:02');
my (undef, $position) = answer($avt, 'GetPositionInfo');
print "seek $code ", $position->{RelTime} // '?', "\n";
($code) = answer($rcs, 'SetVolume', Channel => 'Master', DesiredVolume => 40);
my $volume = '?';
my $end = time() + 4;
while ($volume ne '40' && time() < $end) {
    my (undef, $out) = answer($rcs, 'GetVolume', Channel => 'Master');
    $volume = $out->{CurrentVolume} // '?';
    sleep(0.1) if $volume ne '40';
}
print "volume $code $volume\n";
$renderer->stop();
print 'stopped ', wait_for('STOPPED', 10), "\n";
