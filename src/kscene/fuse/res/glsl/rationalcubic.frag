uniform sampler2D texA;
uniform vec4 p;
uniform vec4 q;
uniform float strength;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    vec3 v = c.rgb;
    vec3 n = ((p.w * v + p.z) * v + p.y) * v + p.x;
    vec3 d = ((q.w * v + q.z) * v + q.y) * v + q.x;
    gl_FragColor = toTarget(vec4(mix(v, n / d, strength), c.a));
}
